-- One step of the Ardour render test (ardour_render.py), run by ardour7-lua, one session per
-- process: ardour7-lua ardour_session.lua STEP SESSION_DIR RESULTS [EXPORT_DIR NAME FRAMES PRESET_ID]
--   create  a 48 kHz session with two stereo tracks, "Bass" and "Kick", saved
--   insert  Sarnet (VST 3, by class id) on Bass, the Kick track's outputs into its sidechain
--           (and nowhere else), Split 120 Hz and Kick lock on; saved, then exported
--   reopen  the saved session opened again: its settings read back, exported as it stands
-- What the test reads goes to the RESULTS file, one "key value" line each; the last line is
-- "done" when the step did all it had to, an error writes "error <why>" and ends the script.
-- The engine runs 960-frame cycles, 4 of Sarnet's 5 ms analysis hops at 48 kHz: however many
-- cycles the idle engine runs through the plug-in before an export, the hop grid stands where
-- it stood, and every export of the session renders alike.
local step, dir, results_path = arg[1], arg[2], arg[3]
local class_id = "9F4518A0803DAD39ABDD3063C1D5C755"
local results = assert(io.open(results_path, "w"))

local function result(line)
  results:write(line, "\n")
  results:flush()
end

local function fail(why)
  result("error " .. why)
  results:close()
  os.exit(1)
end

if not AudioEngine:set_backend("None (Dummy)", "Unit-Test", "") then fail("no dummy backend") end
if AudioEngine:set_buffer_size(960) ~= 0 then fail("the dummy backend refused 960-frame cycles") end

if step == "create" then
  if not create_session(dir, "render", 48000) then fail("session not created") end
  for _, name in ipairs({ "Bass", "Kick" }) do
    local tracks = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
      ARDOUR.TrackMode.Normal, true, false)
    if tracks:size() ~= 1 then fail("track " .. name .. " not created") end
  end
  if Session:save_state("", false, false, false, false, false) ~= 0 then fail("not saved") end
  result("done")
  results:close()
  quit()
  return
end

local export_dir, name, frames, preset = arg[4], arg[5], tonumber(arg[6]), arg[7]
if not load_session(dir, "render") then fail("session not loaded") end
local bass = Session:route_by_name("Bass")
local kick = Session:route_by_name("Kick")
if bass:isnil() or kick:isnil() then fail("tracks missing") end
if bass:to_track():playlist():n_regions() ~= 1 or kick:to_track():playlist():n_regions() ~= 1 then
  fail("the clips' regions are missing")
end

-- Parameters by their names, as Ardour lists them; the index is what set_processor_param takes.
local function param_index(plugin, label)
  for i = 0, plugin:parameter_count() - 1 do
    local id, ok = plugin:nth_parameter(i, false)
    if ok and plugin:parameter_label(id) == label then return i end
  end
  fail("no parameter " .. label)
end

local proc
if step == "insert" then
  -- Ardour lists plug-ins only once the engine runs, from its scanner's cache.
  proc = ARDOUR.LuaAPI.new_plugin(Session, class_id, ARDOUR.PluginType.VST3, "")
  if proc:isnil() then fail("Ardour does not know the VST 3 class " .. class_id) end
  if bass:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("plug-in not inserted") end
  if not proc:to_insert():has_sidechain() and not bass:add_sidechain(proc) then fail("no sidechain input") end
  local sidechain = proc:to_insert():sidechain_input()
  if sidechain:n_ports():n_audio() ~= 2 then fail("the sidechain input is not stereo") end
  kick:output():disconnect_all(nil)
  for c = 0, 1 do
    if kick:output():audio(c):connect(sidechain:audio(c):name()) ~= 0 then fail("kick not connected") end
  end
  local plugin = proc:to_insert():plugin(0)
  if not ARDOUR.LuaAPI.set_processor_param(proc, param_index(plugin, "Split"), 120) then fail("Split not set") end
  if not ARDOUR.LuaAPI.set_processor_param(proc, param_index(plugin, "Kick lock"), 1) then fail("Kick lock not set") end
  -- Saved before the export: the export changes nothing of the session.
  if Session:save_state("", false, false, false, false, false) ~= 0 then fail("not saved") end
  result("saved")
elseif step == "reopen" then
  proc = bass:nth_plugin(0)
  if proc:isnil() or proc:to_insert():plugin(0):unique_id() ~= class_id then fail("Sarnet not in the reopened session") end
else
  fail("unknown step " .. tostring(step))
end

local plugin = proc:to_insert():plugin(0)
for _, label in ipairs({ "Split", "Kick lock", "Mode" }) do
  local value, ok = ARDOUR.LuaAPI.get_processor_param(proc, param_index(plugin, label), true)
  result(string.format("param_%s %.9g", (label:gsub(" ", "_")), value))
end
result(string.format("latency %d", proc:signal_latency()))

local export = Session:simple_export()
export:set_folder(export_dir)
export:set_name(name)
export:set_range(0, frames)
if not export:set_preset(preset) then fail("no export preset " .. preset) end
if not export:run_export() then fail("export failed") end
result("done")
results:close()
quit()

#pragma once
// Compile-time checks of a declared ABI struct against its published layout: its size, and a
// field's offset, each failing the build with the struct's and field's names.
#include <cstddef>

#define CHECK_LAYOUT(type, bytes) static_assert(sizeof(type) == (bytes), #type " size")
#define CHECK_AT(type, field, at) static_assert(offsetof(type, field) == (at), #type "." #field " offset")

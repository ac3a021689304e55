// Stand-in for the device C library's <sys/system_properties.h>, so that the
// device flavour compiles on a Linux host: the one call the library makes and
// its buffer size, declared with the device's signature. Nothing defines the
// function here; the device build leaves it undefined for the C library.
#pragma once

#include <sys/cdefs.h>

// A property value's size with its NUL: values are at most 91 bytes.
#define PROP_VALUE_MAX 92

__BEGIN_DECLS

// Copies the value of the property `name` (NUL-terminated) into `value`,
// which holds PROP_VALUE_MAX bytes, and returns its length; a property that
// is not set reads as "" with length 0.
int __system_property_get(const char* name, char* value);

__END_DECLS

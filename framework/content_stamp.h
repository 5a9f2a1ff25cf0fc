#pragma once
// What tells one version of a file's bytes from another. A file replaced by another one gets a
// new inode; one written in place gets a new size, modification or change time. Provider bindings
// made from the bytes of one stamp stay right for as long as the file keeps that stamp.

#include "framework/types.h"

struct ContentStamp
{
    u64 device = 0;
    u64 inode = 0;
    u64 size = 0;
    i64 modifiedNs = 0; // nanoseconds since 1970
    i64 changedNs = 0;  // the inode's change time, which no caller can set back

    bool operator==(const ContentStamp&) const = default;
};

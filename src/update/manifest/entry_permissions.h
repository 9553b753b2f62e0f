// The permission bits a release gives one of its files: the entry's "mode=<octal>" field, written by
// the publisher for every file that has an execute bit (a launcher that does not know the field ignores
// it). Only a POSIX launcher acts on it; see InstallFileAtomically.
#pragma once

// The field's value when it is 1 to 4 octal digits, with every bit but read, write and execute for
// owner, group and others dropped; kKeepPermissions when the line has no such field or another value.
int PublishedPermissions(const char* line);

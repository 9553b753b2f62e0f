/*
 * Maps zlib's result codes and the reader's own onto the causes a CZipException carries, through
 * one switch without state; the two sets cannot collide, since zlib's lowest code is -6 and the
 * reader's begin at -102 and go down.
 */
#include "zip/zip_exception.h"

#include <zlib.h>

int CZipException::CauseForCode(int code) {
    switch (code) {
        case Z_STREAM_END:
            return kStreamEnd;
        case Z_NEED_DICT:
            return kNeedDictionary;
        case Z_ERRNO:
            return kSystemError;
        case Z_STREAM_ERROR:
            return kStreamError;
        case Z_DATA_ERROR:
            return kDataError;
        case Z_MEM_ERROR:
            return kOutOfMemory;
        case Z_BUF_ERROR:
            return kBufferError;
        case Z_VERSION_ERROR:
            return kVersionError;
        case kZipNoCurrentEntry:
            return kNoCurrentEntry;
        case kZipBadArchive:
            return kBadArchive;
        case kZipCrcMismatch:
            return kCrcMismatch;
        default:
            return kGeneric;
    }
}

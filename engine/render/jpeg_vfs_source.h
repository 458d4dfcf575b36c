// libjpeg glue: a data source that reads through the vfs_ API, and an error
// manager that turns libjpeg's fatal errors into a jump back to the decoder.
//
//     JpegErrorTrap trap;
//     info.err = jpegTrapErrors(&trap);
//     if (setjmp(trap.jump)) { jpeg_destroy_decompress(&info); ...fail... }
//     jpeg_create_decompress(&info);
//     jpeg_vfs_src(&info, file);
//
// No object with a destructor may live in the frame between setjmp and the jump.
//
// Warnings are sorted as they come. Those of damaged image data (a bad Huffman or
// arithmetic code, a lost restart marker, a data segment ending at a marker in the
// midst of a scan, an impossible scan sequence) end the decode like a fatal error:
// the pixels would be wrong. A premature end of file is recorded, and where a scan
// first needed data past it (in scans and rows), for the caller to judge and report;
// so is the first other warning (an unknown JFIF revision, extraneous bytes between
// segments), which leaves the pixels as they should be. Nothing is printed.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct VFILE;

struct JpegErrorTrap {
    jpeg_error_mgr manager;             // first member: libjpeg sees only this
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};  // the fatal error, or the damage that ended the decode
    char note[JMSG_LENGTH_MAX] = {};     // the first warning that leaves the pixels right
    int warnings = 0;
    bool ranOut = false;                // the file ended (JWRN_JPEG_EOF), maybe with nothing lost
    bool dataMissing = false;           // then a scan needed data past the end
    JDIMENSION rowsAtEnd = 0;           // iMCU rows of that scan complete then
    int scanAtEnd = 0;                  // scans begun then
    unsigned scannedComponents = 0;     // bit i: component i appeared in a scan
    int maxScans = 0;                   // more scans than this end the decode; 0: no limit
};

jpeg_error_mgr* jpegTrapErrors(JpegErrorTrap* trap);
// After jpeg_create_decompress: a progress monitor that counts the scans (a file of
// thousands of tiny scans would take minutes over a large image) and notes which
// components they carry.
void jpegWatchScans(j_decompress_ptr info, JpegErrorTrap* trap, int maxScans);

// Installs (on first use on this object) the archive source: 4096-byte buffer from
// the permanent pool, refilled with vfs_fread; an empty file is the fatal error
// JERR_INPUT_EMPTY, a premature end the warning JWRN_JPEG_EOF followed by a
// supplied end-of-image marker. The caller closes the file.
void jpeg_vfs_src(j_decompress_ptr info, VFILE* file);

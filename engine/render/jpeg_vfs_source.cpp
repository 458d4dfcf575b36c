#include "engine/render/jpeg_vfs_source.h"

#include "engine/platform/vfs.h"

#include <cstring>

#include <jerror.h>

namespace {

constexpr size_t kBufferSize = 4096;

struct VfsSource {
    jpeg_source_mgr manager;        // first member: libjpeg sees only this
    VFILE* file;
    JOCTET* buffer;
    boolean startOfFile;
};

void initSource(j_decompress_ptr info)
{
    reinterpret_cast<VfsSource*>(info->src)->startOfFile = TRUE;
}

boolean fillInputBuffer(j_decompress_ptr info)
{
    VfsSource* source = reinterpret_cast<VfsSource*>(info->src);
    size_t n = vfs_fread(source->buffer, 1, kBufferSize, source->file);
    if (n == 0) {
        if (source->startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = n;
    source->startOfFile = FALSE;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* manager = info->src;
    while (count > static_cast<long>(manager->bytes_in_buffer)) {
        count -= static_cast<long>(manager->bytes_in_buffer);
        manager->fill_input_buffer(info);
    }
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

[[noreturn]] void errorExit(j_common_ptr info)
{
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    info->err->format_message(info, trap->message);
    // After the data ran out, what the decoder reads is the supplied end marker: the
    // error is that of a file cut short inside its headers.
    if (trap->ranOut) {
        char message[JMSG_LENGTH_MAX];
        std::memcpy(message, trap->message, sizeof message);
        std::snprintf(trap->message, sizeof trap->message, "the file ends early: %.*s",
                      static_cast<int>(sizeof message - 32), message);
    }
    std::longjmp(trap->jump, 1);
}

// Warnings that mean the image data is damaged: what comes out would be wrong.
bool damagesPixels(int code)
{
    switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;     // trace messages
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    trap->warnings++;
    info->err->num_warnings++;
    const int code = info->err->msg_code;
    // A data segment that ends at a marker is a scan cut short: by the end of the
    // file (the marker is the supplied end of image) or inside it (damage). The end
    // of the file alone may be no loss: the decoder reads ahead of what it needs.
    if (damagesPixels(code) || (code == JWRN_HIT_MARKER && !trap->ranOut))
        errorExit(info);
    if (code == JWRN_JPEG_EOF) {
        trap->ranOut = true;
    } else if (code == JWRN_HIT_MARKER) {
        if (!trap->dataMissing && info->is_decompressor) {
            const j_decompress_ptr decompress = reinterpret_cast<j_decompress_ptr>(info);
            trap->dataMissing = true;
            trap->rowsAtEnd = decompress->input_iMCU_row;
            trap->scanAtEnd = decompress->input_scan_number;
        }
    } else if (!trap->note[0]) {
        info->err->format_message(info, trap->note);
    }
}

void outputMessage(j_common_ptr) {}

void watchScans(j_common_ptr common)
{
    JpegErrorTrap* trap = reinterpret_cast<JpegErrorTrap*>(common->err);
    const j_decompress_ptr info = reinterpret_cast<j_decompress_ptr>(common);
    if (trap->maxScans > 0 && info->input_scan_number > trap->maxScans) {
        std::snprintf(trap->message, sizeof trap->message, "more than %d scans", trap->maxScans);
        std::longjmp(trap->jump, 1);
    }
    for (int i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; i++) {
        const int component = info->cur_comp_info[i] ? info->cur_comp_info[i]->component_index : -1;
        if (component >= 0 && component < 32)
            trap->scannedComponents |= 1u << component;
    }
}

}  // namespace

jpeg_error_mgr* jpegTrapErrors(JpegErrorTrap* trap)
{
    jpeg_std_error(&trap->manager);
    trap->manager.error_exit = errorExit;
    trap->manager.emit_message = emitMessage;
    trap->manager.output_message = outputMessage;
    trap->message[0] = '\0';
    trap->note[0] = '\0';
    trap->warnings = 0;
    trap->ranOut = false;
    trap->dataMissing = false;
    trap->rowsAtEnd = 0;
    trap->scanAtEnd = 0;
    trap->scannedComponents = 0;
    return &trap->manager;
}

void jpegWatchScans(j_decompress_ptr info, JpegErrorTrap* trap, int maxScans)
{
    trap->maxScans = maxScans;
    trap->progress = jpeg_progress_mgr();
    trap->progress.progress_monitor = watchScans;
    info->progress = &trap->progress;
}

void jpeg_vfs_src(j_decompress_ptr info, VFILE* file)
{
    if (!info->src) {
        VfsSource* source = static_cast<VfsSource*>(
            info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(VfsSource)));
        source->buffer = static_cast<JOCTET*>(
            info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kBufferSize));
        info->src = &source->manager;
    }
    VfsSource* source = reinterpret_cast<VfsSource*>(info->src);
    source->manager.init_source = initSource;
    source->manager.fill_input_buffer = fillInputBuffer;
    source->manager.skip_input_data = skipInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = termSource;
    source->file = file;
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
}

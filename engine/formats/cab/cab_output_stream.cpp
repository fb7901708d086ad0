// The GOutputStream subclass behind newOutputFileStream: write, seek and tell map onto
// OutputFile's append and patch, relative to where the stream began.
#include "engine/formats/cab/cab_output_stream.h"

#include <algorithm>
#include <string>

namespace {

// GObject instance layout: parent_instance must stay first so the GType casts can treat a
// SinkStream pointer as a GOutputStream; out is borrowed, not owned.
struct SinkStream {
    GOutputStream parent_instance;
    norvane::engine::OutputFile* out;
    guint64 base;  // the file position that is the stream's offset 0
    // The stream's own position, relative to base; after a seek it may lie beyond the data written
    // so far until the next write fills the gap.
    goffset pos;
};

struct SinkStreamClass {
    GOutputStreamClass parent_class;
};

void sink_stream_seekable_init(GSeekableIface* iface);

G_DEFINE_TYPE_WITH_CODE(SinkStream, sink_stream, G_TYPE_OUTPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_SEEKABLE, sink_stream_seekable_init))

SinkStream* asSink(gpointer p) { return G_TYPE_CHECK_INSTANCE_CAST(p, sink_stream_get_type(), SinkStream); }

// The stream's length is everything appended to out since the stream was made: out's position
// minus base.
goffset streamSize(const SinkStream* s) { return static_cast<goffset>(s->out->position() - s->base); }

gboolean failWith(GError** error, const char* what) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, what);
    return FALSE;
}

gssize writeFailed(GError** error) {
    failWith(error, "write failed");
    return -1;
}

// Splits each write into a part that overwrites bytes already written (patch) and a part that
// extends the stream (append). Example: end 100, pos 90, count 30 patches 10 bytes at base+90,
// appends 20 and leaves pos at 120.
gssize sink_stream_write(GOutputStream* stream, const void* buffer, gsize count, GCancellable*, GError** error) {
    SinkStream* s = asSink(stream);
    const char* bytes = static_cast<const char*>(buffer);
    const goffset end = streamSize(s);
    // Seeking to 120 with end 100 makes this write 20 zero bytes first; overlap is then 0 because
    // pos is not below the old end, so all of count is appended.
    if (s->pos > end) {  // a seek past the end leaves zeros behind
        const std::string gap(static_cast<size_t>(s->pos - end), '\0');
        if (!s->out->write(gap)) return writeFailed(error);
    }
    const gsize overlap = s->pos < end ? std::min<gsize>(count, static_cast<gsize>(end - s->pos)) : 0;
    if (overlap && !s->out->patch(s->base + static_cast<guint64>(s->pos), bytes, overlap))
        return writeFailed(error);
    if (count > overlap && !s->out->write(bytes + overlap, count - overlap))
        return writeFailed(error);
    s->pos += static_cast<goffset>(count);
    return static_cast<gssize>(count);
}

goffset sink_stream_tell(GSeekable* seekable) { return asSink(seekable)->pos; }
gboolean sink_stream_can_seek(GSeekable*) { return TRUE; }
gboolean sink_stream_can_truncate(GSeekable*) { return FALSE; }

// G_SEEK_SET counts from 0, G_SEEK_CUR from pos and G_SEEK_END from the current length; only a
// result below 0 is refused, and a position past the end takes effect at the next write.
gboolean sink_stream_seek(GSeekable* seekable, goffset offset, GSeekType type, GCancellable*, GError** error) {
    SinkStream* s = asSink(seekable);
    goffset from = 0;
    if (type == G_SEEK_CUR) from = s->pos;
    if (type == G_SEEK_END) from = streamSize(s);
    if (from + offset < 0) return failWith(error, "seek before the start");
    s->pos = from + offset;
    return TRUE;
}

// Always fails, which matches can_truncate returning FALSE.
gboolean sink_stream_truncate(GSeekable*, goffset, GCancellable*, GError** error) {
    return failWith(error, "cannot truncate");
}

void sink_stream_seekable_init(GSeekableIface* iface) {
    iface->tell = sink_stream_tell;
    iface->can_seek = sink_stream_can_seek;
    iface->seek = sink_stream_seek;
    iface->can_truncate = sink_stream_can_truncate;
    iface->truncate_fn = sink_stream_truncate;
}

void sink_stream_class_init(SinkStreamClass* klass) {
    G_OUTPUT_STREAM_CLASS(klass)->write_fn = sink_stream_write;
}

void sink_stream_init(SinkStream* s) {
    s->out = nullptr;
    s->base = 0;
    s->pos = 0;
}

}  // namespace

namespace norvane::engine::cab {

// base is out's position now, so the stream's offset 0, which libgcab's seeks count from, is
// wherever out stood when the stream was made.
GOutputStream* newOutputFileStream(OutputFile& out) {
    auto* s = asSink(g_object_new(sink_stream_get_type(), nullptr));
    s->out = &out;
    s->base = out.position();
    return G_OUTPUT_STREAM(s);
}

}  // namespace norvane::engine::cab

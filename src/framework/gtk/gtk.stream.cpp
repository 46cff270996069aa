#include "gtk.stream.impl.hpp"

#include <algorithm>

// WebKit reads an answer in chunks of 8 KiB and sends each one to the web
// process; any message over 4 KiB travels through a fresh shared-memory
// mapping, whose set-up and tear-down cost far more than copying the bytes.
// Reads capped below that size keep every chunk inside the message itself.
struct KavuBodyStream {
  GMemoryInputStream parent;
};
struct KavuBodyStreamClass {
  GMemoryInputStreamClass parent_class;
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
G_DEFINE_TYPE(KavuBodyStream, kavu_body_stream, G_TYPE_MEMORY_INPUT_STREAM)
#pragma GCC diagnostic pop

namespace {
// Inline messages end at 4096 bytes, headers included (about 90 bytes in
// WebKitGTK 2.50); the rest is room for later versions.
constexpr gsize kInlineChunk = 3840;
}  // namespace

static gssize kavu_body_stream_read(GInputStream* stream, void* buffer, gsize count,
                                    GCancellable* cancellable, GError** error) {
  return G_INPUT_STREAM_CLASS(kavu_body_stream_parent_class)
      ->read_fn(stream, buffer, std::min(count, kInlineChunk), cancellable, error);
}

static void kavu_body_stream_class_init(KavuBodyStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = kavu_body_stream_read;
}

static void kavu_body_stream_init(KavuBodyStream*) {}

namespace fw::gtk {

GInputStream* body_stream(GBytes* bytes) {
  GInputStream* stream = G_INPUT_STREAM(g_object_new(kavu_body_stream_get_type(), nullptr));
  g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
  return stream;
}

}  // namespace fw::gtk

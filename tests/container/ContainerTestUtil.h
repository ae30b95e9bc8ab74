/*
 * Opens a recording held in memory: OpenBytes moves the bytes into an OpenedRecording, wraps them
 * in a PreloadedFile, hands that to a PC or card codec and keeps Open's result.
 */
#pragma once
// Opens recordings built in memory with the PC and card codecs.
#include <memory>
#include <vector>

#include "container/ZRAVICodec.h"
#include "container/ZRCardAVICodec.h"
#include "support/AviFileBuilder.h"
#include "support/PreloadedFile.h"

namespace zr::test {

// Members are destroyed in reverse order, so codec goes before file and file before the bytes it
// reads; moving the record keeps the vector's buffer, and with it the file's pointer, valid.
template <class Codec>
struct OpenedRecording {
    std::vector<uint8_t> bytes;
    std::unique_ptr<PreloadedFile> file;
    std::unique_ptr<Codec> codec;
    int32_t result = 1;

    Codec* operator->() { return codec.get(); }
};

template <class Codec = ZRAVICodec>
OpenedRecording<Codec> OpenBytes(std::vector<uint8_t> bytes, bool parse = true) {
    OpenedRecording<Codec> r;
    r.bytes = std::move(bytes);
    r.file = std::make_unique<PreloadedFile>(r.bytes.data(), r.bytes.size());
    r.codec = std::make_unique<Codec>(r.file.get());
    r.result = r.codec->Open("memory", parse);
    return r;
}

inline OpenedRecording<ZRAVICodec> OpenPc(const AviFileBuilder& builder, bool parse = true) {
    return OpenBytes<ZRAVICodec>(builder.BuildPc(), parse);
}

inline OpenedRecording<ZRCardAVICodec> OpenCard(const AviFileBuilder& builder, bool parse = true) {
    return OpenBytes<ZRCardAVICodec>(builder.BuildCard(), parse);
}

}  // namespace zr::test

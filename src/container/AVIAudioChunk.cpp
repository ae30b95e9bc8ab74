/*
 * Keeps an audio chunk in one heap block: the head, the audio bytes, then room for the user-data
 * record. Create zero-fills a new block. Grow reallocates it and re-aims the pointers that lived
 * inside it. PlaceUserData writes the record's head right after the Size audio bytes.
 */
#include "container/AVIAudioChunk.h"

#include <cstdlib>
#include <cstring>

namespace zr {
namespace {

size_t AllocationSize(uint32_t capacity) {
    // For example, capacity 1000 gives sizeof(AVIAudioChunk) + 1000 + kUserDataRoom.
    return sizeof(AVIAudioChunk) + static_cast<size_t>(capacity) + AVIAudioChunk::kUserDataRoom;
}

uint8_t* DataAfterHead(AVIAudioChunk* chunk) {
    return reinterpret_cast<uint8_t*>(chunk + 1);
}

}  // namespace

AVIAudioChunk* AVIAudioChunk::Create(uint32_t capacity) {
    // calloc zero-fills the block, so UserData starts null and UserDataSize starts 0.
    void* memory = std::calloc(1, AllocationSize(capacity));
    if (!memory) return nullptr;
    auto* chunk = static_cast<AVIAudioChunk*>(memory);
    chunk->Data = DataAfterHead(chunk);
    chunk->Capacity = capacity;
    return chunk;
}

AVIAudioChunk* AVIAudioChunk::Grow(AVIAudioChunk* chunk, uint32_t capacity) {
    if (!chunk) return Create(capacity);
    if (capacity <= chunk->Capacity) return chunk;
    // Data is re-aimed only when it pointed just past the head, since realloc may move the block.
    const bool dataInPlace = chunk->Data == DataAfterHead(chunk);
    void* memory = std::realloc(chunk, AllocationSize(capacity));
    // When realloc fails the old block stays allocated and unchanged, so the caller still owns
    // chunk.
    if (!memory) return nullptr;
    chunk = static_cast<AVIAudioChunk*>(memory);
    if (dataInPlace) chunk->Data = DataAfterHead(chunk);
    // Any user-data record pointed into the old block, so it is dropped.
    chunk->UserData = nullptr;
    chunk->UserDataSize = 0;
    chunk->Capacity = capacity;
    return chunk;
}

void AVIAudioChunk::Free(AVIAudioChunk* chunk) {
    std::free(chunk);
}

void AVIAudioChunk::PlaceUserData(int32_t chunkNumber, uint32_t length) {
    // The record fits because kUserDataRoom is allocated beyond Capacity, provided Size is at most
    // Capacity and length is at most the maximum.
    UserData = Data + Size;
    const int32_t head[3] = {chunkNumber, static_cast<int32_t>(kUserDataRecordHead),
                             static_cast<int32_t>(length)};
    std::memcpy(UserData, head, sizeof head);
    UserDataSize = static_cast<int32_t>(kUserDataRecordHead + length);
}

uint32_t AVIAudioChunk::UserDataLength() const {
    // For example, UserDataSize 112 gives a length of 100.
    return UserDataSize > 0 ? static_cast<uint32_t>(UserDataSize) - kUserDataRecordHead : 0;
}

}  // namespace zr

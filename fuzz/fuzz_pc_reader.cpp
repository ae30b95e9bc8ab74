// The reader on a PC file: the input is the whole file.
#include <cstddef>
#include <cstdint>

#include "AviFieldMutator.h"
#include "ReaderExercise.h"
#include "container/ZRAVICodec.h"
#include "support/PreloadedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zr::test::PreloadedFile file(data, size);
    // The last byte is the low byte and the one before it the high byte: an input ending 0x02 0x01
    // seeks to 0x0201 = 513. Inputs of three bytes or fewer use 0.
    const uint32_t seekTo = size > 3 ? data[size - 1] | data[size - 2] << 8 : 0;
    for (bool parse : {true, false}) {
        zr::ZRAVICodec codec(&file);
        // A failed open in either pass ends the whole input, not just that pass, so nothing runs
        // once the first pass is refused.
        if (codec.Open("input.avi", parse) != 0) return 0;
        zr::fuzz::ExerciseStreams(codec, seekTo);
        zr::fuzz::ExerciseVendorData(codec);
    }
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    return zr::fuzz::MutateAviFields(data, size, maxSize, seed);
}

#pragma once
// The card password digests: lowercase hexadecimal MD5 of the password in two
// byte forms. The recorder stores the one-byte form; older tools stored the
// other, so a typed password matches either.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zr {

class Cmd5Capi {
  public:
    static constexpr size_t kDigestChars = 32;

    // MD5 of the bytes as 32 lowercase hexadecimal characters.
    static std::string HexDigest(const uint8_t* data, size_t size);
    // MD5 of the password with one byte per character (Latin-1; characters
    // beyond it become '?', as the PC's code-page conversion does).
    static std::string DigestA(const std::string& utf8Password);
    // MD5 of the first N bytes of the UTF-16LE form, N being the number of
    // UTF-16 units: for "1234" the bytes '1' 0 '2' 0.
    static std::string DigestW(const std::string& utf8Password);

  private:
    static std::u16string ToUtf16(const std::string& utf8);
};

}  // namespace zr

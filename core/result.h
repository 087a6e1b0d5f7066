// Result codes: 32-bit signed values, 0 for success and negative for failure, in
// the numbering the Windows platform uses, so that codes read the same on every
// build.  Failing platform calls raise a ResultError; the growable arrays raise
// the distinct ArrayError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kanvo {

using HRESULT = std::int32_t;

inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
// The work was stopped on request before it was done (a run that ends).
inline constexpr HRESULT kAborted = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002u);
inline constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT kInvalidData = static_cast<HRESULT>(0x8007000Du);
inline constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80070032u);
inline constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070u);
inline constexpr HRESULT kPathTooLong = static_cast<HRESULT>(0x800700CEu);
// The image library's "invalid data" code: a picture file it cannot decode.
inline constexpr HRESULT kImageInvalidData = static_cast<HRESULT>(0x88760B59u);

constexpr bool Failed(HRESULT hr) { return hr < 0; }
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

// The short description text of a code ("E_INVALIDARG", ...), for error lines.
const char* ResultText(HRESULT hr);

// The code of a failed system call's errno value.
HRESULT ResultFromErrno(int error);

// A failed platform call, carrying its code and a one-line message.
class ResultError : public std::runtime_error {
public:
    ResultError(HRESULT code, const std::string& message) : std::runtime_error(message), code_(code) {}
    HRESULT code() const noexcept { return code_; }

private:
    HRESULT code_;
};

// Raises a ResultError for a failed code; a success passes through.
inline void ThrowIfFailed(HRESULT hr, const char* what)
{
    if (Failed(hr)) {
        throw ResultError(hr, std::string(what) + ": " + ResultText(hr));
    }
}

// The error of a growable array: kInvalidArg for an index at or past the count,
// kOutOfMemory for an append that could not allocate.
class ArrayError : public std::exception {
public:
    explicit ArrayError(HRESULT code) noexcept : code_(code) {}
    HRESULT code() const noexcept { return code_; }
    const char* what() const noexcept override;

private:
    HRESULT code_;
};

}  // namespace kanvo

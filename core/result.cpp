/*
 * Names result codes for error lines, maps errno values to result codes and supplies the text of
 * ArrayError. The texts are string literals, so returning one allocates nothing and the pointer
 * stays valid.
 */
#include "core/result.h"

#include <cerrno>

namespace kanvo {

const char* ResultText(HRESULT hr)
{
    // Codes are stored signed, so kFail is held as -2147467259; the cast turns it back into
    // 0x80004005, which the unsigned labels can match.
    switch (static_cast<std::uint32_t>(hr)) {
        case 0x00000000u:
            return "S_OK";
        case 0x80004004u:
            return "E_ABORT";
        case 0x80004005u:
            return "E_FAIL";
        case 0x80070057u:
            return "E_INVALIDARG";
        case 0x8007000Eu:
            return "E_OUTOFMEMORY";
        case 0x80070002u:
            return "ERROR_FILE_NOT_FOUND";
        case 0x80070005u:
            return "E_ACCESSDENIED";
        case 0x8007000Du:
            return "ERROR_INVALID_DATA";
        case 0x80070032u:
            return "ERROR_NOT_SUPPORTED";
        case 0x80070070u:
            return "ERROR_DISK_FULL";
        case 0x80070578u:
            return "ERROR_INVALID_WINDOW_HANDLE";
        case 0x800700CEu:
            return "ERROR_FILENAME_EXCED_RANGE";
        case 0x88760B59u:
            return "D3DXERR_INVALIDDATA";
        default:
            return "unknown error";
    }
}

HRESULT ResultFromErrno(int error)
{
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return kFileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kAccessDenied;
        case ENOMEM:
            return kOutOfMemory;
        case ENOSPC:
#ifdef EDQUOT  // not in the Windows C runtime
        // A used-up quota is reported like a full disk.
        case EDQUOT:
#endif
            return kDiskFull;
        case ENAMETOOLONG:
            return kPathTooLong;
        // Any other value, 0 included, becomes kFail, so the result is a failure code whatever
        // errno held.
        default:
            return kFail;
    }
}

const char* ArrayError::what() const noexcept
{
    return code_ == kOutOfMemory ? "growable array: out of memory" : "growable array: index out of range";
}

}  // namespace kanvo

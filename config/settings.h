// The seven user settings and their INI file beside the module.
#pragma once

#include <cstdint>

#include "platform/result.h"

namespace kanvo {

class CSettingsBase {
public:
    virtual ~CSettingsBase() = default;
    virtual HRESULT Load() = 0;
    virtual HRESULT SetDefaults() = 0;
    virtual HRESULT Save() = 0;
};

class CSettings : public CSettingsBase {
public:
    // Loads the fields from the INI file, so the record never has unset fields.
    CSettings();

    HRESULT Load() override;
    HRESULT SetDefaults() override;
    HRESULT Save() override;

    std::int32_t Width = 1920;
    std::int32_t Height = 1080;
    std::int32_t Speed = 50;
    std::int32_t Duration = 5;
    bool Zoom = true;
    bool HighQuality = false;
    bool First = false;
};

}  // namespace kanvo

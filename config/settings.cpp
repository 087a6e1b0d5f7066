#include "config/settings.h"

namespace kanvo {

// Placeholder until the INI file is read and written: the record holds its
// defaults and saving keeps nothing.
CSettings::CSettings() { Load(); }

HRESULT CSettings::Load() { return SetDefaults(); }

HRESULT CSettings::SetDefaults()
{
    Width = 1920;
    Height = 1080;
    Speed = 50;
    Duration = 5;
    Zoom = true;
    HighQuality = false;
    First = false;
    return kOk;
}

HRESULT CSettings::Save() { return kOk; }

}  // namespace kanvo

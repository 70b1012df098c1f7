#pragma once
// Texts that describe the device, for the version page and bug reports.

#include <string>

namespace Lumavell::Engine {

struct DeviceInfo {
    std::string operatingSystem;
    std::string deviceName;
    std::string deviceModel;
    std::string processorType;
    int processorCount = 0;
    int systemMemoryMB = 0;
    std::string graphicsDeviceName;
};

// graphicsDeviceName is the renderer's name when a window is open ("none" headless).
DeviceInfo ReadDeviceInfo(std::string graphicsDeviceName = "none");

}  // namespace Lumavell::Engine

#pragma once

// Whether the web engine can composite on a GPU. Without one the main view paints only what
// changed instead of compositing the whole window on the CPU each frame, and the page holds still.

#include <filesystem>

namespace halvorn {

// A GPU counts only as a DRM render node in `dri_dir` (a character device named `renderD*`) that
// this process can open for reading and writing, and only while Mesa is not told to render in
// software: `always_software` is the value of LIBGL_ALWAYS_SOFTWARE (null when unset), true by
// Mesa's reading of a boolean ("1", "true", "yes", "y").
bool gpu_can_composite(std::filesystem::path const& dri_dir, char const* always_software);

// The same for this machine: /dev/dri and this process's environment.
bool gpu_can_composite();

}

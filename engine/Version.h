#pragma once

// The engine's version, shown in the start-up line, the overlay and the crash report.
inline constexpr const char *ENGINE_VERSION = "0.3.2014.1016";

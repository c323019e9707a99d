#pragma once

#include <string>

namespace quorvantilla
{

// Opens `url` in the user's browser with "xdg-open" (found on PATH), run without a shell with the
// URL as its only argument. Waits only until the opener is started, not until the browser is
// closed. False when it could not be started.
bool open_url(const std::string& url);

} // namespace quorvantilla

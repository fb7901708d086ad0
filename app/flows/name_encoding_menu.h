// The View menu's choice of the code page in which archive names without a stated one are read:
// "automatic" (chosen per archive from its names) or one of the offered code pages. The window
// keeps the choice and relists the open archive with it.
#pragma once

#include <functional>
#include <string>

class QMenu;

// Adds the submenu to `view`; `chosen` gets the iconv name of the choice, empty for automatic.
// The returned menu owns its actions; their object names are "MMNameEncoding" plus the iconv
// name ("MMNameEncodingAuto" for automatic).
QMenu* AddNameEncodingMenu(QMenu* view, std::function<void(const std::string& encoding)> chosen);

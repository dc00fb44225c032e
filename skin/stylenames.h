// Window style names: the names a skin gives window styles and extended styles.
#pragma once
#include <windows.h>

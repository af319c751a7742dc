// The headers nearly every test program includes, precompiled once for all
// of them (see CMakeLists.txt). Only standard and GoogleTest headers: the
// game's own headers stay where each test includes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

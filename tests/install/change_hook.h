// Runs an action once, as another program would act, right after the program has moved, copied
// or created something whose path ends in a given text.
#pragma once
#include <functional>
#include <string>

#include "foundation/system_calls.h"

namespace kelvane::tests {

class AfterChange {
public:
    AfterChange(std::wstring path_suffix, std::function<void()> action);
    ~AfterChange();
    AfterChange(const AfterChange&) = delete;
    AfterChange& operator=(const AfterChange&) = delete;
};

}  // namespace kelvane::tests

// A set of outputs known from the start, none joining later: the two
// windows of -pair. Each member is opened with the set and named for its
// files (a trace each).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/OutputSet.h"

namespace host {

class FixedOutputSet final : public OutputSet {
public:
    explicit FixedOutputSet(std::vector<Member> members) : fMembers(std::move(members)) {}

    bool Open(std::string* error) override
    {
        for (Member& member : fMembers) {
            if (!member.output->Open(error))
                return false;
        }
        return true;
    }
    bool Join(std::vector<Member>* joined, std::string*) override
    {
        *joined = std::move(fMembers);
        fMembers.clear();
        return true;
    }
    // Every member gone: nothing more will come.
    OutputEvents Idle() override
    {
        OutputEvents events;
        events.quit = true;
        return events;
    }

private:
    std::vector<Member> fMembers;
};

}  // namespace host

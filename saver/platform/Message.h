// A message: a command code and (on the real platform) named fields.
#pragma once

#include <SupportDefs.h>

class BMessage {
public:
    BMessage();
    explicit BMessage(uint32 command);
    virtual ~BMessage();

    uint32 what;
};

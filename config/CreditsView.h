// The saver has no settings; its panel shows who made it.
#pragma once

#include <View.h>

class CreditsView : public BView {
public:
    CreditsView(BRect frame, const char* name);
    ~CreditsView() override;

    // View hierarchy: whenever the panel needs repainting. Repaints it all.
    void Draw(BRect updateRect) override;
};

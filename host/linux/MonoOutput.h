// -mono, as stock hacks take it: the saver drawn in one colour. What it
// draws in black stays the background; every other colour becomes the
// foreground (white on black unless -fg and -bg say otherwise). Only the
// picture changes: the saver and its trace see their own colours.
#pragma once

#include <GraphicsDefs.h>

#include <memory>

#include "host/core/ForwardingOutput.h"
#include "host/linux/OutputSet.h"
#include "kit/DrawTarget.h"

namespace host {

class MonoTarget final : public kit::DrawTarget {
public:
    // Draws nothing until given a target to draw on.
    MonoTarget(rgb_color foreground, rgb_color background)
        : fForeground(foreground), fBackground(background)
    {
    }
    void Retarget(kit::DrawTarget& inner) { fInner = &inner; }

    void FillRect(const kit::Placement& at, const BRect& rect, const kit::Paint& paint) override;
    void FillPolygon(const kit::Placement& at, const BPoint* points, int32 count,
                     const kit::Paint& paint) override;
    void StrokePolygon(const kit::Placement& at, const BPoint* points, int32 count, bool closed,
                       const kit::Paint& paint) override;
    void DrawString(const kit::Placement& at, BPoint baseline, const char* text, int32 length,
                    const BFont& font, const kit::Paint& paint) override;

    rgb_color Map(rgb_color color) const;

private:
    kit::Paint Map(const kit::Paint& paint) const;

    kit::DrawTarget* fInner = nullptr;
    rgb_color fForeground;
    rgb_color fBackground;
};

class MonoOutput final : public ForwardingOutput {
public:
    MonoOutput(std::unique_ptr<Output> inner, rgb_color foreground, rgb_color background)
        : ForwardingOutput(std::move(inner)), fMono(foreground, background)
    {
    }
    // The inner canvas may be made only when the output opens.
    kit::DrawTarget& Canvas() override
    {
        fMono.Retarget(Inner().Canvas());
        return fMono;
    }

private:
    MonoTarget fMono;
};

// Every output of a set, as it joins, drawn in one colour.
class MonoOutputSet final : public OutputSet {
public:
    MonoOutputSet(std::unique_ptr<OutputSet> inner, rgb_color foreground, rgb_color background)
        : fInner(std::move(inner)), fForeground(foreground), fBackground(background)
    {
    }
    bool Open(std::string* error) override { return fInner->Open(error); }
    bool Join(std::vector<Member>* joined, std::string* error) override
    {
        if (!fInner->Join(joined, error))
            return false;
        for (Member& member : *joined) {
            member.output =
                std::make_unique<MonoOutput>(std::move(member.output), fForeground, fBackground);
        }
        return true;
    }
    OutputEvents Idle() override { return fInner->Idle(); }

private:
    std::unique_ptr<OutputSet> fInner;
    rgb_color fForeground;
    rgb_color fBackground;
};

// White and black, the X toolkit's defaults for -fg and -bg.
inline rgb_color MonoForeground() { return rgb_color{255, 255, 255, 255}; }
inline rgb_color MonoBackground() { return rgb_color{0, 0, 0, 255}; }

// -mono: the output's saver drawn in one colour.
std::unique_ptr<Output> AddMono(std::unique_ptr<Output> output, rgb_color foreground,
                                rgb_color background);

}  // namespace host

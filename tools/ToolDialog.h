#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

// What the tool dialogs share: the arpeggiator's and tuning's fixed-colour
// frame and title, the drag by the title strip (the LFO dialog's too), and a
// safe way to run a closing callback.

namespace toolDialogColours
{
constexpr juce::uint32 background = 0xe00f172a;
constexpr juce::uint32 outline = 0xff334155;
constexpr juce::uint32 green = 0xff22c55e;
constexpr juce::uint32 red = 0xffdc2626;
constexpr juce::uint32 unselected = 0xff334155;
constexpr juce::uint32 valueText = 0xff94a3b8;
} // namespace toolDialogColours

// Rounded body, 1 px outline and the title, left-aligned in (10, 6, W - 20, 20).
void paintToolDialogFrame (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title);

// A press above the title strip's bottom on the dialog's own surface moves
// the dialog while the drag lasts; other presses leave it where it is. Where
// the dialog's owner sets bounds, the drag keeps to them.
struct TitleStripDrag
{
    explicit TitleStripDrag (int height = 28) noexcept : stripHeight (height) {}

    void mouseDown (juce::Component& dialog, const juce::MouseEvent& e);
    void mouseDrag (juce::Component& dialog, const juce::MouseEvent& e);
    void mouseUp() noexcept { active = false; }

    int stripHeight;
    juce::ComponentBoundsConstrainer* bounds = nullptr;
    juce::ComponentDragger dragger;
    bool active = false;
};

// Calls a copy of the callback: the owner may destroy the dialog (and with it
// the std::function member) from inside, and the running callable must not
// be the one freed.
template <typename Callback, typename... Args>
void callDetached (const Callback& callback, Args&&... args)
{
    if (callback)
    {
        auto copy = callback;
        copy (std::forward<Args> (args)...);
    }
}

// A white-texted button in one of the fixed colours.
void styleToolButton (juce::TextButton& button, juce::uint32 colour);

// What both dialogs are: a titled panel with Apply and Cancel buttons that
// report through onApply and onCancel, moved by its title strip.
class ToolDialog : public juce::Component
{
public:
    ToolDialog (juce::String titleText, juce::String applyText);

    std::function<void()> onApply, onCancel;
    juce::TextButton applyButton, cancelButton;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    TitleStripDrag titleDrag;

private:
    juce::String title;
};

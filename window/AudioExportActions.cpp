// "Export Audio (.wav)": the render through the hosted synth, then the result
// window from which the file is dragged into the host or saved.
#include "window/OfflineRender.h"
#include "window/PluginEditor.h"

namespace
{
// Owns its custom component, which an AlertWindow leaves to its caller.
struct ExportResultWindow : public juce::AlertWindow
{
    ExportResultWindow (const juce::String& message, std::unique_ptr<AudioExportResultComp> contentToOwn)
        : juce::AlertWindow ("Export Audio", message, juce::MessageBoxIconType::NoIcon),
          content (std::move (contentToOwn))
    {
        addCustomComponent (content.get());
        addButton ("Save As...", 1);
        addButton ("Close", 0);
    }

    std::unique_ptr<AudioExportResultComp> content;
};
} // namespace

void QuaverlyAudioProcessorEditor::exportAudioFile()
{
    if (audioProcessor.synthHost.getPlugin() == nullptr)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Export Audio",
                                                "No synth plugin loaded. Load a synth first to render audio.");
        return;
    }

    const auto outcome = renderProcessorAudio (audioProcessor, pianoRoll.getLoopLengthBeats(), getRenderFile());

    if (! outcome.ok)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Export Audio",
                                                "Failed to render audio. Make sure a synth is loaded and try again.");
        return;
    }

    auto content = std::make_unique<AudioExportResultComp> (outcome.file, outcome.durationText, outcome.sizeText);
    const juce::String message = outcome.capped
        ? "The loop is longer than 30 minutes: the render stops there."
        : juce::String();
    auto* window = new ExportResultWindow (message, std::move (content));
    juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeThis (this);

    // Deleted by the modal manager once dismissed.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->showExportResult (result);
    }), true);
}

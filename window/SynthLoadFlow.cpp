// The synth view of the window: the synth tab, the browse and scan-folder
// menus, the choosers, and turning a load's result into the window's next state.
#include "window/PluginEditor.h"

#include "core/PluginSettings.h"

namespace
{
// The browse menu and the scan-paths menu have separate id spaces, so both can use 100. In the
// browse menu, installed synth i gets 100 + i. In the scan-paths menu, custom path i gets 200 + i.
constexpr int browseItem = 1, unloadItem = 2, firstSynthItem = 100;
constexpr int addFolderItem = 100, openSettingsItem = 101, firstRemoveItem = 200;
} // namespace

void QuaverlyAudioProcessorEditor::setupSynthView()
{
    auto& host = audioProcessor.synthHost;

    // The panel is added hidden; setView decides when it shows.
    addChildComponent (hostedEditor);
    hostedEditor.onBrowse = [this] { showSynthBrowseMenu(); };
    hostedEditor.onSynthChosen = [this] (juce::File file) { loadChosenSynth (file); };
    hostedEditor.onSettings = [this] { showScanPathsMenu(); };
    hostedEditor.setRecentPaths (host.getRecentPaths());

    // The browser model is made here up front, and buildSynthBrowseMenu makes another if none
    // exists.
    browserModel = createSynthBrowserModel (&host.formatManager);
    browserModel->onRatingsChanged = [this] { hostedEditor.refreshRatings(); };
    hostedEditor.model = browserModel.get();

    // The plug-in may go away under a project load or a load of another: the
    // panel lets go of its editor first.
    host.onBeforeUnload = [this] { hostedEditor.clearEditor(); };
}

void QuaverlyAudioProcessorEditor::adoptHostedEditor()
{
    auto& host = audioProcessor.synthHost;
    // The panel is emptied before the host is asked for the plug-in's editor. When the host gives
    // none, the panel stays empty.
    hostedEditor.clearEditor();
    auto* editor = host.getOrCreateEditor();
    hostedEditor.clearEditor();

    if (editor == nullptr)
        return;

    hostedEditor.showPluginEditor (editor);

    // The window is resized and its resize limits reset only when the layout reports a change. A
    // small editor therefore leaves the window as it is.
    const auto fit = SynthPanelLayout::fitWindowToEditor (getWidth(), getHeight(), editor->getWidth(), editor->getHeight());
    if (fit.changes)
    {
        setResizeLimits (fit.minWidth, fit.minHeight, fit.maxWidth, fit.maxHeight);
        setSize (fit.width, fit.height);
    }
}

juce::String QuaverlyAudioProcessorEditor::hostedSynthName() const
{
    const auto& host = audioProcessor.synthHost;

    // A loaded plug-in takes precedence over a synth the project names but that is missing.
    if (host.getPlugin() != nullptr)
        return host.getPluginName();

    if (const auto missing = host.getMissingSynthName(); missing.isNotEmpty())
        return missing + " (missing)";

    return {};
}

juce::String QuaverlyAudioProcessorEditor::synthTabText() const
{
    const auto name = hostedSynthName();
    // With no synth, either hosted or missing, the tab reads "Synth".
    return name.isNotEmpty() ? name : juce::String ("Synth");
}

//==============================================================================
juce::PopupMenu QuaverlyAudioProcessorEditor::buildSynthBrowseMenu()
{
    if (browserModel == nullptr)
        browserModel = createSynthBrowserModel (&audioProcessor.synthHost.formatManager);

    // Every opening rescans; the first scan of a model also fetches the ratings.
    browserModel->scanForSynths();

    juce::PopupMenu menu;
    menu.addItem (browseItem, "Browse for VST3...");

    if (! browserModel->entries.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("Installed VST3 Plugins");
        // The item id is the entry's index plus 100. synthBrowseMenuResult subtracts the same
        // offset, so the fourth entry has id 103 and maps back to index 3.
        for (int i = 0; i < browserModel->entries.size(); ++i)
            menu.addItem (firstSynthItem + i, browserModel->entries[i].name);
    }

    // A synth missing here is unloaded from the project the same way.
    if (const auto name = hostedSynthName(); name.isNotEmpty())
    {
        menu.addSeparator();
        // The unload item appears whenever there is a name, including the " (missing)" case.
        menu.addItem (unloadItem, "Unload: " + name);
    }

    return menu;
}

void QuaverlyAudioProcessorEditor::showSynthBrowseMenu()
{
    // The menu may close after the window does; the SafePointer then drops the result.
    juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeThis (this);
    buildSynthBrowseMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&hostedEditor.browseButton),
                                          [safeThis] (int id)
                                          {
                                              if (safeThis != nullptr)
                                                  safeThis->synthBrowseMenuResult (id);
                                          });
}

void QuaverlyAudioProcessorEditor::synthBrowseMenuResult (int id)
{
    auto& host = audioProcessor.synthHost;

    if (id == browseItem)
    {
        // The browse item leads on to the VST3 file chooser.
        chooseVst3File();
    }
    else if (id == unloadItem)
    {
        // The panel lets go of the plug-in's editor before the host unloads the plug-in. The tab
        // then goes back to "Synth".
        hostedEditor.clearEditor();
        host.unloadPlugin();
        synthTabButton.setText ("Synth");
        repaint();
    }
    else if (id >= firstSynthItem && browserModel != nullptr)
    {
        const int i = id - firstSynthItem;
        // The id is checked against the entries as they stand now, so an id outside the list loads
        // nothing.
        if (juce::isPositiveAndBelow (i, browserModel->entries.size()))
            if (const auto path = browserModel->entries[i].file.getFullPathName(); path.isNotEmpty())
                host.loadPlugin (path, postPluginLoadResult());
    }
}

void QuaverlyAudioProcessorEditor::chooseVst3File()
{
    // A new chooser replaces any one still held in pluginChooser.
    pluginChooser = std::make_unique<juce::FileChooser> ("Select a VST3 plugin", juce::File(), "*.vst3");
    juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeThis (this);

    // A bundle is a folder, so folders may be picked as well as files.
    pluginChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::canSelectDirectories,
                                [safeThis] (const juce::FileChooser& chooser)
                                {
                                    // A cancelled chooser gives an empty path, and then nothing is
                                    // loaded.
                                    const auto path = chooser.getResult().getFullPathName();
                                    if (safeThis != nullptr && path.isNotEmpty())
                                        safeThis->audioProcessor.synthHost.loadPlugin (path, safeThis->postPluginLoadResult());
                                });
}

void QuaverlyAudioProcessorEditor::loadChosenSynth (const juce::File& file)
{
    audioProcessor.synthHost.loadPlugin (file.getFullPathName(), postPluginLoadResult());
}

SynthHost::LoadCallback QuaverlyAudioProcessorEditor::postPluginLoadResult()
{
    juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeThis (this);

    // The host may call this on any thread. callAsync hands the result to the message queue, so
    // onPluginLoaded runs there.
    return [safeThis] (bool ok, juce::String error)
    {
        juce::MessageManager::callAsync ([safeThis, ok, error]
        {
            if (safeThis != nullptr) // closed meanwhile: the result is dropped
                safeThis->onPluginLoaded (ok, error);
        });
    };
}

void QuaverlyAudioProcessorEditor::onPluginLoaded (bool ok, const juce::String& error)
{
    auto& host = audioProcessor.synthHost;

    // On failure, the error text is shown in a warning box and the window's state is left
    // unchanged.
    if (! ok)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Failed to load plugin", error, {}, this);
        return;
    }

    // The tab is left empty when the host reports success but holds no plug-in.
    synthTabButton.setText (host.isPluginLoaded() ? host.getPluginName() : juce::String());
    adoptHostedEditor();
    // Recording the host's load count here lets the timer see this load as already adopted.
    adoptedLoadCount = host.getLoadCount(); // adopted here, not again by the timer
    // A successful load switches the window to the synth view.
    setView (1);
    hostedEditor.setRecentPaths (host.getRecentPaths());
}

//==============================================================================
juce::PopupMenu QuaverlyAudioProcessorEditor::buildScanPathsMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("VST3 Scan Paths");

    for (const auto& folder : PluginSettings::getDefaultScanPaths())
        menu.addItem (-1, folder.getFullPathName() + "  (default)", false);

    const auto& custom = PluginSettings::get().customScanPaths;
    for (int i = 0; i < custom.size(); ++i)
    {
        juce::PopupMenu sub;
        // Each custom path has its own submenu. For example, the second path's "Remove" item has
        // id 201, which scanPathsMenuResult turns back into index 1.
        sub.addItem (firstRemoveItem + i, "Remove this path");
        menu.addSubMenu (custom[i], sub);
    }

    menu.addSeparator();
    menu.addItem (addFolderItem, "Add scan path...");
    menu.addSeparator();
    menu.addItem (openSettingsItem, "Open settings folder");
    return menu;
}

void QuaverlyAudioProcessorEditor::showScanPathsMenu()
{
    juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeThis (this);
    buildScanPathsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&hostedEditor.settingsButton),
                                        [safeThis] (int id)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->scanPathsMenuResult (id);
                                        });
}

void QuaverlyAudioProcessorEditor::scanPathsMenuResult (int id)
{
    auto& settings = PluginSettings::get();

    if (id == addFolderItem)
    {
        // The first default VST3 folder that exists, else the chooser's own start.
        juce::File start;
        // Only the first default folder that exists is used as the start; otherwise the chooser
        // keeps its own default start.
        for (const auto& folder : PluginSettings::getDefaultScanPaths())
            if (start == juce::File() && folder.isDirectory())
                start = folder;

        scanFolderChooser = std::make_unique<juce::FileChooser> ("Select VST3 scan directory", start);
        juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeThis (this);
        // The chooser is held in scanFolderChooser, and the SafePointer makes sure its result only
        // reaches a window that still exists.
        scanFolderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                        [safeThis] (const juce::FileChooser& chooser)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->addScanDirectory (chooser.getResult());
                                        });
    }
    else if (id == openSettingsItem)
    {
        const auto folder = PluginSettings::getSettingsFolder();
        // The settings folder is opened only when it names an existing directory.
        if (folder.getFullPathName().isNotEmpty() && folder.isDirectory())
            folder.startAsProcess();
    }
    else if (id >= firstRemoveItem)
    {
        // The settings are saved only when the removal reports a change.
        if (settings.removeCustomScanPath (id - firstRemoveItem))
            settings.save();
    }
}

void QuaverlyAudioProcessorEditor::addScanDirectory (const juce::File& chosen)
{
    // A cancelled chooser gives no folder. The next scan takes the new folder in.
    auto& settings = PluginSettings::get();
    // The settings are saved only when the folder is actually added.
    if (settings.addCustomScanPath (chosen))
        settings.save();
}

/*
 * Builds the window's scale menu from the current LIBRARY_SCALE and TONIC choices and from the
 * scales read out of a folder, then turns a chosen item ID back into an action. Each kind of item
 * has its own ID range, so perform() can tell them apart by number alone. create() keeps the
 * folder's scales in folderScales, so perform() must get an ID from the menu created last. A
 * folder item becomes the own set with that scale's intervals and name; a choice or tonic item
 * sets its parameter inside one change gesture.
 */
#include "ScaleLibraryMenu.h"

#include "Parameters.h"
#include "ScaleLibrary.h"
#include "ScaleUtils.h"

namespace
{
    // Item IDs by range; 0 is reserved for a dismissed menu.
    constexpr int choiceItemBase = 1;           // + LIBRARY_SCALE's choice index
    constexpr int tonicItemBase = 1000;         // + tonic
    constexpr int folderItemBase = 2000;        // + index among the folder's scales
    // Capping the folder at 1000 scales keeps folder IDs between 2000 and 2999, clear of the tonic
    // range.
    constexpr int maxFolderScales = 1000;
}

ScaleLibraryMenu::ScaleLibraryMenu (juce::AudioProcessorValueTreeState& p, ScaleSetChoice& c)
    : parameters (p), scaleSetChoice (c)
{
}

juce::PopupMenu ScaleLibraryMenu::create()
{
    const auto chosen = Parameters::readChoiceIndex (parameters, Vocabulary::ID::libraryScale);
    const auto tonic = Parameters::readChoiceIndex (parameters, Vocabulary::ID::tonic);
    const auto choices = Parameters::choiceNames (parameters, Vocabulary::ID::libraryScale);

    juce::PopupMenu menu;
    menu.addItem (choiceItemBase + Vocabulary::catalogueChoice, "Catalogue: Scale Root and Scale Class", true,
                  chosen == Vocabulary::catalogueChoice);

    juce::PopupMenu tonics;

    for (int note = 0; note < Vocabulary::numRoots; ++note)
        tonics.addItem (tonicItemBase + note, ScaleUtils::spelledRootNames()[note], true, note == tonic);

    menu.addSubMenu ("Tonic: " + ScaleUtils::spelledRootNames()[tonic], tonics);
    menu.addSectionHeader ("Library");

    // The catalogue and own-set choices have their own items, so each choice ID appears only once
    // in the menu.
    for (int choice = 0; choice < choices.size(); ++choice)
        if (choice != Vocabulary::catalogueChoice && choice != Vocabulary::ownSetChoice)
            menu.addItem (choiceItemBase + choice, choices[choice], true, choice == chosen);

    menu.addSectionHeader ("Your Own");
    menu.addItem (choiceItemBase + Vocabulary::ownSetChoice, "Own Set: click keys to make it", true, chosen == Vocabulary::ownSetChoice);

    const auto folder = folderOverride.empty() ? ScaleFolder::userFolder() : folderOverride;
    auto contents = ScaleFolder::load (folder);
    folderScales = std::move (contents.scales);

    // A folder holding 1200 scales shows only the first 1000; the rest get no item.
    if (folderScales.size() > (size_t) maxFolderScales)
        folderScales.resize ((size_t) maxFolderScales);

    juce::PopupMenu fromFolder;

    for (size_t i = 0; i < folderScales.size(); ++i)
        fromFolder.addItem (folderItemBase + (int) i, juce::String::fromUTF8 (folderScales[i].name.c_str()));

    // Load errors become greyed items with no ID, so choosing one is impossible.
    for (const auto& error : contents.errors)
        fromFolder.addItem (juce::String::fromUTF8 (error.c_str()), false, false, nullptr);

    if (fromFolder.getNumItems() == 0)
        fromFolder.addItem ("No .reascale or .scl files in " + juce::String (folder.string()), false, false, nullptr);

    menu.addSubMenu ("From Scales Folder", fromFolder);
    return menu;
}

void ScaleLibraryMenu::perform (int itemId)
{
    // 0, a dismissed menu, matches none of these tests and does nothing; folder IDs are checked
    // against the list kept by the last create().
    if (itemId >= folderItemBase && itemId < folderItemBase + (int) folderScales.size())
    {
        const auto& scale = folderScales[(size_t) (itemId - folderItemBase)];
        scaleSetChoice.setOwnSet (scale.intervals, juce::String::fromUTF8 (scale.name.c_str()));
        scaleSetChoice.chooseOwnSet();
    }
    else if (itemId >= tonicItemBase && itemId < tonicItemBase + Vocabulary::numRoots)
    {
        setChoice (Vocabulary::ID::tonic, itemId - tonicItemBase);
    }
    else if (itemId - choiceItemBase == Vocabulary::ownSetChoice)
    {
        scaleSetChoice.chooseOwnSet();
    }
    else if (itemId >= choiceItemBase && itemId < tonicItemBase)
    {
        setChoice (Vocabulary::ID::libraryScale, itemId - choiceItemBase);
    }
}

void ScaleLibraryMenu::setChoice (const char* parameterId, int index)
{
    // An unknown ID changes nothing; the gesture makes the host record a single change.
    if (auto* parameter = parameters.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        // A choice index becomes its normalised value; for example, index 3 of 12 choices becomes
        // 3/11.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        parameter->endChangeGesture();
    }
}

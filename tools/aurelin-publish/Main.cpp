// aurelin-publish: writes the machine-wide scale record that every Aurelin instance
// follows. Every field is written first and the update counter last, so a reader
// that sees a new counter also sees the values that belong to it.

#include <juce_core/juce_core.h>

#include "CommandLine.h"
#include "PublishCommand.h"
#include "SharedRecordWriter.h"
#include "SharedScaleState.h"

#include <iostream>

#include <pwd.h>

namespace
{
    /** Why this user cannot read (or write) the record, and what to do about it. */
    juce::String explainUnusableRecord (bool needsWriting)
    {
        const auto path = juce::String ("/dev/shm") + SharedScaleState::objectName;
        struct stat info {};

        if (::stat (path.toRawUTF8(), &info) != 0)
            return "the shared scale record " + path + " does not exist and cannot be created (is /dev/shm there and writable?)";

        const juce::String sudo = info.st_uid == ::geteuid() ? "" : "sudo ";

        if (info.st_size < (off_t) SharedScaleState::recordSize)
            return "the shared scale record " + path + " is " + juce::String ((juce::int64) info.st_size)
                 + " bytes, too small for the " + juce::String ((int) SharedScaleState::recordSize)
                 + "-byte record (another program made it); remove it with `" + sudo + "rm " + path + "` and publish again";

        const auto* owner = ::getpwuid (info.st_uid);
        const auto ownerName = owner != nullptr ? juce::String (owner->pw_name) : "user " + juce::String ((int) info.st_uid);

        return "cannot " + juce::String (needsWriting ? "write" : "read") + " the shared scale record " + path
             + ": it is owned by " + ownerName + " with mode " + juce::String::formatted ("%04o", (unsigned) (info.st_mode & 07777))
             + ". Let every user read and write it with `" + sudo + "chmod 666 " + path
             + "`, or remove it with `" + sudo + "rm " + path + "` (instances already running then need reloading), and publish again";
    }

    juce::String describePublisher (const SharedScaleData& record)
    {
        const auto* name = publisherName (RecordProvenance::of (record).publisher);

        if (name == nullptr)
            return record.sequence == 0 ? "nothing yet" : "an unknown publisher";

        return juce::String (name) + (record.sequence == 0 ? " (released)" : "");
    }

    int run (const juce::StringArray& args)
    {
        // Everything is checked before the record is touched.
        const auto request = PublishCommand::parse (args);

        if (request.command == PublishCommand::Command::help)
        {
            (args.isEmpty() ? std::cerr : std::cout) << PublishCommand::usage;
            return args.isEmpty() ? 1 : 0;
        }

        const SharedScaleState shared;
        const auto needsWriting = request.command != PublishCommand::Command::show;

        // A record this user cannot write is left exactly as it is.
        if (shared.data == nullptr || (needsWriting && ! shared.writable))
        {
            std::cerr << "aurelin-publish: " << explainUnusableRecord (needsWriting) << "\n";
            return 2;
        }

        auto& record = *shared.data;

        if (request.command == PublishCommand::Command::release)
            SharedRecordWriter::release (record);
        else if (needsWriting)
            SharedRecordWriter (RecordPublisher::commandLine).publish (record, RecordContent::of (PublishCommand::apply (request, record)));

        std::cout << "scale: " << PublishCommand::describeScale (record) << "\n"
                  << "chord: " << PublishCommand::describeChord (record) << "\n"
                  << "sequence: " << record.sequence << "\n"
                  << "written by: " << describePublisher (record) << "\n";
        return 0;
    }
}

int main (int argc, char* argv[])
{
    try
    {
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (PublishCommand::argumentText (argv[i]));

        return run (args);
    }
    catch (const PublishCommand::UsageError& error)
    {
        // Exit code 1, as scripts written for this tool expect; 2 says the record is unusable.
        CommandLine::printUsageError ("aurelin-publish", error);
        return 1;
    }
}

// Entry point: one application object, one run; a start that fails says why
// on standard error and gives a non-zero exit code.
#include "app/Interaction.h"
#include "app/LaunchOptions.h"
#include "nocturne/Nocturne.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    LaunchOptions options = parseLaunchOptions(argc, argv);
    if (options.help) {
        std::fputs(launchUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\n\n%s", argv[0], options.error.c_str(), launchUsage(argv[0]).c_str());
        return 2;
    }
    setBatchMode(options.batch);

    auto application = std::make_unique<Nocturne>(options);
    application->run();
    int exitCode = application->exitCode();
    if (exitCode != 0)
        std::fprintf(stderr, "%s: %s\n", argv[0], application->startUpFailure().c_str());
    application.reset();
    return exitCode;
}

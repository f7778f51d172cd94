// Watching shader files and rebuilding programs in place.
#include "demo/ShaderReloader.h"

#include "content/Registry.h"
#include "core/Log.h"
#include "rend/Program.h"
#include "rend/ShaderLoader.h"

#include <algorithm>

namespace {
// A loader that notes every file it reads, includes too.
class RecordingShaderLoader : public ShaderLoader {
public:
    std::vector<std::string> files;

protected:
    bool readSource(const std::string& path, std::string& text) override
    {
        if (std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
        return ShaderLoader::readSource(path, text);
    }
};
}

ShaderReloader::ShaderReloader(std::string shaderFolder)
    : folder(std::move(shaderFolder))
{
}

ShaderReloader::FileState ShaderReloader::stateOf(const std::string& path)
{
    FileState state;
    state.path = path;
    std::error_code failed;
    state.time = std::filesystem::last_write_time(path, failed);
    if (failed)
        return state;
    state.size = std::filesystem::file_size(path, failed);
    state.exists = !failed;
    return state;
}

std::vector<std::string> ShaderReloader::filesOf(const Program& program) const
{
    RecordingShaderLoader loader;
    loader.setIncludeDirectory(folder);
    for (int stage = 0; stage < ShaderStageCount; ++stage)
        if (const Ref<Shader>& shader = program.shader(stage)) {
            // The files are learnt by reading them as the loader does; a
            // stage that does not load now is still watched by its own file.
            if (!loader.load(shader->name(), stage) &&
                std::find(loader.files.begin(), loader.files.end(), shader->name()) == loader.files.end())
                loader.files.push_back(shader->name());
        }
    return loader.files;
}

void ShaderReloader::watch()
{
    programs.clear();
    for (const auto& [name, program] : programRegistry().all()) {
        Watched watched{name, program, {}, {}, {}};
        for (const std::string& path : filesOf(*program))
            watched.files.push_back(stateOf(path));
        programs.push_back(std::move(watched));
    }
    std::sort(programs.begin(), programs.end(), [](const Watched& a, const Watched& b) { return a.name < b.name; });
    lastPoll = std::chrono::steady_clock::now();
}

void ShaderReloader::gatherErrors()
{
    error.clear();
    for (const Watched& watched : programs)
        if (!watched.error.empty()) {
            error = watched.error;
            return;
        }
}

int ShaderReloader::poll(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastPoll < POLL_INTERVAL)
        return 0;
    lastPoll = now;
    int rebuilt = 0;
    for (Watched& watched : programs) {
        bool changed = force;
        for (FileState& file : watched.files) {
            FileState current = stateOf(file.path);
            if (!(current == file)) {
                changed = true;
                file = current;
            }
        }
        if (changed && rebuild(watched))
            ++rebuilt;
    }
    gatherErrors();
    return rebuilt;
}

bool ShaderReloader::rebuild(Watched& watched)
{
    Log& log = Log::instance();
    // A file that is gone (an editor that saves by renaming may leave a
    // moment without it) is one line, and the program stays as it is.
    for (const FileState& file : watched.files)
        if (!file.exists) {
            watched.error = "Shader file " + file.path + " is missing: " + watched.name + " keeps its previous build";
            if (watched.missingTold != file.path)
                log.write(watched.error);
            watched.missingTold = file.path;
            return false;
        }
    watched.missingTold.clear();

    // Every line the build logs is kept: the first error is the overlay's.
    std::vector<std::string> said;
    log.setObserver([&said](const std::string& line, bool section) {
        if (!section)
            said.push_back(line);
    });
    RecordingShaderLoader loader;
    loader.setIncludeDirectory(folder);
    Ref<Shader> stages[ShaderStageCount];
    bool loaded = true;
    for (int stage = 0; stage < ShaderStageCount && loaded; ++stage)
        if (const Ref<Shader>& shader = watched.program->shader(stage)) {
            stages[stage] = loader.load(shader->name(), stage);
            loaded = bool(stages[stage]);
        }
    const bool built = loaded && watched.program->rebuild(stages);
    log.setObserver({});

    // The files it read now are the ones to watch (an include may be new).
    if (loaded) {
        std::vector<FileState> files;
        for (const std::string& path : loader.files)
            files.push_back(stateOf(path));
        watched.files = files;
    }
    if (built) {
        ++reloads;
        watched.error.clear();
        log.printf("Reloaded program %s", watched.name.c_str());
        return true;
    }
    std::string reason = said.empty() ? "it did not build" : said.front();
    for (const std::string& line : said)
        if (line.find("error") != std::string::npos || line.find("ERROR") != std::string::npos) {
            reason = line;
            break;
        }
    // Leading tabs of the log's indentation are not part of the reason.
    reason.erase(0, reason.find_first_not_of('\t'));
    watched.error = watched.name + " keeps its previous build: " + reason;
    log.write(watched.error);
    return false;
}

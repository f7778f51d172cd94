// The application root owns the log file for the program's lifetime.
#include "app/Application.h"

#include "core/Log.h"

Application::Application()
{
    Log::instance().open("log.txt");
}

Application::~Application()
{
    Log::instance().close();
    Log::destroy();
}

void Application::setStartUpFailure(const std::string& reason, int code)
{
    if (failureCode != 0)
        return;
    failureReason = reason;
    failureCode = code;
}

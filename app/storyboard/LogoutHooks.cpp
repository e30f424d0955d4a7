/*
 * Returns the one process-wide LogoutHooks, built on first call.
 */
#include "LogoutHooks.h"

LogoutHooks& LogoutHooks::shared()
{
    static LogoutHooks hooks;
    return hooks;
}

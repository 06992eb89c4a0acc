/*
 * Holds the host pointer without owning it; the last one set wins.
 */
#include "rvprompterhost.h"

namespace {
RVPrompterHost *s_host = nullptr;
}

RVPrompterHost *prompterHost()
{
    return s_host;
}

void setPrompterHost(RVPrompterHost *host)
{
    s_host = host;
}

// Stands in for the AVI writer in builds that have no media library yet: no
// file can be opened, so nothing is ever appended.
#include "media/avi_writer.h"

AviWriter* aviOpen(const char*)
{
    return nullptr;
}

void aviSetVideo(AviWriter*, int, int, double, const char*) { }

int aviWriteFrame(AviWriter*, const void*, size_t)
{
    return -1;
}

int aviClose(AviWriter*)
{
    return 0;
}

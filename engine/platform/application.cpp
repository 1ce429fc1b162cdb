/*
 * Keeps the process-wide pointer to the application object and the GL attributes, and passes the
 * animation interval on to the Director.
 */
#include "engine/platform/application.h"

#include "engine/core/director.h"

namespace engine {

namespace {
Application* g_application = nullptr;
GLContextAttrs g_attrs;
}  // namespace

Application::Application() { g_application = this; }

Application::~Application() {
    // A later object may have taken the pointer over, and must stay registered.
    if (g_application == this) g_application = nullptr;
}

Application* Application::getInstance() { return g_application; }

void Application::setAnimationInterval(float interval) { Director::getInstance()->setAnimationInterval(interval); }

void Application::setGLContextAttrs(const GLContextAttrs& attrs) { g_attrs = attrs; }
const GLContextAttrs& Application::getGLContextAttrs() { return g_attrs; }

}  // namespace engine

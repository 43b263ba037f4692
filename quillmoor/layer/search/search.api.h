#pragma once
// Registers the layers' search and feature classes with the object model:
// "qmFeature" (called by the component's start-up, main thread).
void search_api_init();

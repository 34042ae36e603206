/*
 * Turns a chosen identifier into the menu part that runs it and a zero-based verb.
 */
#include "desktop/ContextMenus.h"

TMenuRoute RouteItemCommand(uint32_t Command) {
  if (Command < ItemMenuFirst || Command > ItemMenuLast) return {};
  return {TMenuPart::Item, Command - ItemMenuFirst};
}

TMenuRoute RouteMergedCommand(uint32_t Command) {
  // Tested before the item range: 0x3FFE gives Background verb 0, not Item verb 0x3FFD.
  if (Command >= BackgroundFirst && Command <= BackgroundLast) return {TMenuPart::Background, Command - BackgroundFirst};
  if (Command >= ItemMenuFirst && Command < BackgroundFirst) return {TMenuPart::Item, Command - ItemMenuFirst};
  return {};
}

// Carbon events: event records with typed parameters, handlers on targets, and the dispatch along
// the target chain (control, its embedders, its window, the application).
#include <cstring>

#include "HIToolbox/toolkit_internal.h"
#include "objects/live_registry.h"

namespace platform::toolbox {
namespace {

constinit objects::LiveRegistry<Event, EventRef> gEvents("Event");

// A target is part of its window, control or the application, which the ledger counts.
constinit objects::LiveRegistry<EventTarget, EventTargetRef> gTargets(nullptr);

constinit objects::LiveRegistry<EventHandler, EventHandlerRef> gHandlers("EventHandler");

const std::shared_ptr<EventTarget>& applicationTarget() {
  static const std::shared_ptr<EventTarget> target = newTarget(EventTarget::Owner::Application);
  return target;
}

// One dispatch of one event: the chain of targets and where along it the dispatch stands. Its address
// is the EventHandlerCallRef that the handlers get.
struct Dispatch {
  Event* event = nullptr;
  std::vector<std::shared_ptr<EventTarget>> chain;
  size_t targetIndex = 0;
  bool snapshotTaken = false;
  std::vector<std::shared_ptr<EventHandler>> snapshot;  // the current target's handlers, last installed first
  size_t handlerIndex = 0;
  bool restDelegated = false;  // a handler ran the rest of the chain through CallNextEventHandler
};

std::vector<Dispatch*>& activeDispatches() {
  static std::vector<Dispatch*> dispatches;
  return dispatches;
}

class ActiveDispatch {
 public:
  explicit ActiveDispatch(Dispatch* dispatch) { activeDispatches().push_back(dispatch); }
  ~ActiveDispatch() { activeDispatches().pop_back(); }
  ActiveDispatch(const ActiveDispatch&) = delete;
  ActiveDispatch& operator=(const ActiveDispatch&) = delete;
};

// Runs the handlers from where the dispatch stands; -9874 when the chain runs out.
OSStatus runDispatch(Dispatch& dispatch) {
  ActiveDispatch active(&dispatch);
  while (dispatch.targetIndex < dispatch.chain.size()) {
    EventTarget& target = *dispatch.chain[dispatch.targetIndex];
    if (!dispatch.snapshotTaken) {
      dispatch.snapshot.assign(target.handlers.rbegin(), target.handlers.rend());
      dispatch.handlerIndex = 0;
      dispatch.snapshotTaken = true;
    }
    while (dispatch.handlerIndex < dispatch.snapshot.size()) {
      std::shared_ptr<EventHandler> handler = dispatch.snapshot[dispatch.handlerIndex++];
      if (!handler->alive || !handler->handles(dispatch.event->eventClass, dispatch.event->eventKind)) continue;
      OSStatus result = handler->routine(reinterpret_cast<EventHandlerCallRef>(&dispatch),
                                         reinterpret_cast<EventRef>(dispatch.event), handler->userData);
      // Whatever the handler did with the rest of the chain, its own answer is the event's answer.
      if (result != eventNotHandledErr || dispatch.restDelegated) return result;
    }
    ++dispatch.targetIndex;
    dispatch.snapshotTaken = false;
  }
  return eventNotHandledErr;
}

// The parameter types whose data has one fixed size.
long fixedSizeOf(EventParamType type) {
  switch (type) {
    case typeControlRef:
      return sizeof(ControlRef);
    case typeWindowRef:
      return sizeof(WindowRef);
    case typeHICommand:
      return sizeof(HICommand);
    case typeUInt32:
      return sizeof(UInt32);
    case typeSInt32:
      return sizeof(SInt32);
    case typeSInt16:
      return sizeof(SInt16);
    case typeControlPartCode:
      return sizeof(ControlPartCode);
    default:
      return -1;
  }
}

}  // namespace

bool EventHandler::handles(UInt32 eventClass, UInt32 eventKind) const {
  for (const EventTypeSpec& type : types) {
    if (type.eventClass == eventClass && type.eventKind == eventKind) return true;
  }
  return false;
}

Event* eventFrom(EventRef event) { return gEvents.find(event); }

EventTarget* targetFrom(EventTargetRef target) { return gTargets.find(target); }

std::shared_ptr<EventTarget> newTarget(EventTarget::Owner owner) {
  auto target = std::make_shared<EventTarget>();
  target->owner = owner;
  gTargets.add(target.get());
  return target;
}

void retireTarget(EventTarget& target) {
  for (const std::shared_ptr<EventHandler>& handler : target.handlers) {
    handler->alive = false;
    gHandlers.remove(refOf(handler.get()));
  }
  target.handlers.clear();
  target.alive = false;
  gTargets.remove(refOf(&target));
}

Event* newEvent(UInt32 eventClass, UInt32 eventKind) {
  Event* event = new Event;
  event->eventClass = eventClass;
  event->eventKind = eventKind;
  gEvents.add(event);
  return event;
}

void releaseEvent(Event* event) {
  if (!event || --event->retainCount > 0) return;
  gEvents.remove(refOf(event));
  delete event;
}

OSStatus setParameter(Event* event, EventParamName name, EventParamType type, const void* data, size_t size) {
  if (!event || (!data && size > 0)) return paramErr;
  long fixed = fixedSizeOf(type);
  if (fixed >= 0 && static_cast<long>(size) != fixed) return errDataSizeMismatch;
  EventParameter parameter;
  parameter.type = type;
  const UInt8* bytes = static_cast<const UInt8*>(data);
  parameter.bytes.assign(bytes, bytes + size);
  event->parameters[name] = std::move(parameter);
  return noErr;
}

OSStatus sendEvent(Event* event, EventTarget* target) {
  if (!event || !target) return paramErr;
  Dispatch dispatch;
  dispatch.event = event;
  // The chain is fixed when the event leaves: a control, then each embedder outward, its window, and
  // the application.
  if (target->owner == EventTarget::Owner::Control) {
    for (Control* control = target->control; control; control = control->embedder) {
      dispatch.chain.push_back(control->target);
    }
    if (target->control->window) dispatch.chain.push_back(target->control->window->target);
  } else if (target->owner == EventTarget::Owner::Window) {
    dispatch.chain.push_back(target->window->target);
  }
  dispatch.chain.push_back(applicationTarget());
  RetainEvent(reinterpret_cast<EventRef>(event));  // a handler that releases the event cannot free it under us
  OSStatus result = runDispatch(dispatch);
  releaseEvent(event);
  return result;
}

OSStatus sendControlEvent(Control* control, UInt32 eventClass, UInt32 eventKind) {
  if (!control) return paramErr;
  Event* event = newEvent(eventClass, eventKind);
  ControlRef ref = refOf(control);
  setParameter(event, kEventParamDirectObject, typeControlRef, &ref, sizeof ref);
  OSStatus result = sendEvent(event, control->target.get());
  releaseEvent(event);
  return result;
}

}  // namespace platform::toolbox

using namespace platform::toolbox;

// Routine pointers are the routines themselves; nothing to allocate or free.
EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine) { return userRoutine; }
void DisposeEventHandlerUPP(EventHandlerUPP) {}
ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr userRoutine) { return userRoutine; }
void DisposeControlKeyFilterUPP(ControlKeyFilterUPP) {}

// Makes an event of a class and kind without parameters; the caller releases it.
OSStatus CreateEvent(CFAllocatorRef, UInt32 inClassID, UInt32 inKind, double, UInt32, EventRef* outEvent) {
  if (!outEvent) return paramErr;
  *outEvent = reinterpret_cast<EventRef>(newEvent(inClassID, inKind));
  return noErr;
}

EventRef RetainEvent(EventRef inEvent) {
  Event* event = eventFrom(inEvent);
  if (event) ++event->retainCount;
  return event ? inEvent : nullptr;
}

void ReleaseEvent(EventRef inEvent) { releaseEvent(eventFrom(inEvent)); }

// The event's class, or 0 for an unknown event.
UInt32 GetEventClass(EventRef inEvent) {
  Event* event = eventFrom(inEvent);
  return event ? event->eventClass : 0;
}

UInt32 GetEventKind(EventRef inEvent) {
  Event* event = eventFrom(inEvent);
  return event ? event->eventKind : 0;
}

// Stores a parameter; a type of fixed size must be given exactly that many bytes.
OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, UInt32 inSize,
                           const void* inDataPtr) {
  return setParameter(eventFrom(inEvent), inName, inType, inDataPtr, inSize);
}

// Copies a parameter out. An absent name, another type, or a buffer that does not fit the type (the
// exact size for fixed-size types, at least the data's size for others) is an error that writes nothing.
OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, UInt32 inBufferSize, UInt32* outActualSize, void* outData) {
  Event* event = eventFrom(inEvent);
  if (!event) return paramErr;
  auto found = event->parameters.find(inName);
  if (found == event->parameters.end()) return eventParameterNotFoundErr;
  const EventParameter& parameter = found->second;
  if (parameter.type != inDesiredType) return errAECoercionFail;
  long fixed = fixedSizeOf(parameter.type);
  if (outData) {
    if (fixed >= 0 ? static_cast<long>(inBufferSize) != fixed : inBufferSize < parameter.bytes.size()) {
      return errDataSizeMismatch;
    }
    if (!parameter.bytes.empty()) std::memcpy(outData, parameter.bytes.data(), parameter.bytes.size());
  }
  if (outActualType) *outActualType = parameter.type;
  if (outActualSize) *outActualSize = static_cast<UInt32>(parameter.bytes.size());
  return noErr;
}

// Installs a handler for the listed event types; it runs before the handlers installed earlier.
OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, ItemCount inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef) {
  EventTarget* target = targetFrom(inTarget);
  if (!target || !inHandler || (inNumTypes > 0 && !inList)) return paramErr;
  auto handler = std::make_shared<EventHandler>();
  handler->routine = inHandler;
  handler->types.assign(inList, inList + inNumTypes);
  handler->userData = inUserData;
  // The target's owner holds the target; a shared pointer to it stays valid while it lives.
  if (target->owner == EventTarget::Owner::Application)
    handler->target = applicationTarget();
  else if (target->owner == EventTarget::Owner::Window)
    handler->target = target->window->target;
  else
    handler->target = target->control->target;
  target->handlers.push_back(handler);
  EventHandlerRef ref = gHandlers.add(handler.get());
  if (outRef) *outRef = ref;
  return noErr;
}

// Removes a handler; an unknown or already removed one is an error.
OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef) {
  EventHandler* handler = gHandlers.find(inHandlerRef);
  if (!handler) return paramErr;
  std::shared_ptr<EventTarget> target = handler->target.lock();
  gHandlers.remove(inHandlerRef);
  handler->alive = false;
  if (target) {
    auto& handlers = target->handlers;
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
      if (it->get() == handler) {
        handlers.erase(it);  // the handler itself lives on in any dispatch that holds it
        break;
      }
    }
  }
  return noErr;
}

// Runs the handlers after the calling one, along the rest of the chain; -9874 when none takes it.
OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
  Dispatch* dispatch = reinterpret_cast<Dispatch*>(inCallRef);
  bool active = false;
  for (Dispatch* each : activeDispatches()) active = active || each == dispatch;
  if (!active || !eventFrom(inEvent)) return paramErr;
  Dispatch rest = *dispatch;
  rest.event = eventFrom(inEvent);
  rest.restDelegated = false;
  dispatch->restDelegated = true;
  return runDispatch(rest);
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
  Event* event = eventFrom(inEvent);
  EventTarget* target = targetFrom(inTarget);
  if (!event || !target) return paramErr;
  return sendEvent(event, target);
}

EventTargetRef GetWindowEventTarget(WindowRef inWindow) {
  Window* window = windowFrom(inWindow);
  return window ? refOf(window->target.get()) : nullptr;
}

EventTargetRef GetControlEventTarget(ControlRef inControl) {
  Control* control = controlFrom(inControl);
  return control ? refOf(control->target.get()) : nullptr;
}

EventTargetRef GetApplicationEventTarget(void) { return refOf(applicationTarget().get()); }

#pragma once

namespace vorn::ui
{

class Context;
class Event;

// State and behaviour attached to a view (Context::add_model): it sees every event that reaches
// that view, after the view's own handler; the root's models see every event that bubbles up.
class Model
{
public:
    virtual ~Model() = default;
    virtual void event(Context& context, Event& event) = 0;
};

} // namespace vorn::ui

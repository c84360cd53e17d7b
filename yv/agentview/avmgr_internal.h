// Between the manager and the view base class.
#pragma once

class CAgentView;

// Takes the view out of the manager's partition (nothing when it is in none).
void ManagerPartitionRemove(CAgentView *view);

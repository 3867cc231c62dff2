// The task channel feature: the channel view with its board, table and list,
// and task pages edited together.
export { TaskChannel, type TaskChannelProps } from './TaskChannel.tsx';
export { TaskBoard, boardColumns, type TaskBoardProps } from './TaskBoard.tsx';
export { TaskTable, humanise, reorderNeighbours, type TaskColumn, type TaskTableProps } from './TaskTable.tsx';
export { DuePill, PriorityPill, StatusPill } from './pills.tsx';
export { PersonPicker, type PersonPickerProps } from './PersonPicker.tsx';

// The calendar channel's view.
export { Calendar, type CalendarProps } from './Calendar.tsx';

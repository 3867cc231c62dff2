// The permission model, the permission and role stores and their view hooks:
// every other module imports permissions from here.
import { installPermissionDebugTools } from './debug.ts';

export * from './model.ts';
export * from './store.ts';
export * from './roleStore.ts';
export * from './overwrites.ts';
export * from './usePermissions.ts';
export { debugMembership, debugPermissions, refreshPermissions } from './debug.ts';

installPermissionDebugTools();
export { registerPermissionProcessors } from './processor.ts';

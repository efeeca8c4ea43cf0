// Every English text of the page, keyed by its exact Russian text. Each subject keeps its own table.
import { PAGE } from './page.js';
import { ACCESS } from './access.js';
import { LIBRARY } from './library.js';

export const ENGLISH = new Map([...Object.entries(PAGE), ...Object.entries(ACCESS), ...Object.entries(LIBRARY)]);

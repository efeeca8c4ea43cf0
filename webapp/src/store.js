// The application keeps all of its state in its one component; the store is there for the framework
// wiring only and holds nothing.
import Vue from 'vue';
import Vuex from 'vuex';

Vue.use(Vuex);

export default new Vuex.Store({
  state: {},
  mutations: {},
  actions: {},
});
